#include "commands/update/UpdateSlot.h"

#include "commands/update/InstallerDownload.h"
#include "commands/update/InstallerHandoff.h"

#include "RecordingLauncher.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmo::commands {
namespace {

using namespace velmo::testing;

void fail_while_holding(UpdateSlot& slot)
{
    try {
        Result<UpdateSlot::Access> access = slot.lock();
        ASSERT_TRUE(access.ok());
        access->record().received = 12345; // half-way through an update
        throw std::runtime_error("failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
}

TEST(UpdateSlotTest, HolderThatFailedPoisonsEveryCommand)
{
    DownloadEnvironment env;
    auto app = std::make_shared<FakeApplication>();
    RecordingLauncher launcher;
    UpdateSlot slot;
    ASSERT_TRUE(begin_download(slot, "x.deb", 0).ok());
    fail_while_holding(slot);

    EXPECT_EQ(error_of(begin_download(slot, "y.deb", 0)), "state poisoned");
    EXPECT_EQ(error_of(store_chunk(*app, slot, "QUJD")), "state poisoned");
    EXPECT_EQ(error_of(install_update(app, slot, launcher, std::make_shared<ManualClock>(), nullptr)),
              "state poisoned");
    EXPECT_TRUE(app->emitted.empty());
    EXPECT_TRUE(launcher.starts.empty());
}

TEST(UpdateSlotTest, HolderThatLeftNormallyDoesNot)
{
    UpdateSlot slot;
    {
        Result<UpdateSlot::Access> access = slot.lock();
        ASSERT_TRUE(access.ok());
        access->record().total = 7;
    }
    // An exception already in flight when the lock is taken is not this
    // holder's failure.
    struct LocksWhileUnwinding {
        UpdateSlot& slot;
        ~LocksWhileUnwinding() { (void)slot.lock(); }
    };
    try {
        LocksWhileUnwinding guard {slot};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }

    Result<UpdateSlot::Access> access = slot.lock();
    ASSERT_TRUE(access.ok()) << access.error();
    EXPECT_EQ(access->record().total, 7u);
}

} // namespace
} // namespace velmo::commands
