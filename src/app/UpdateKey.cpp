#include "app/UpdateKey.h"

#include <cstdio>
#include <cstdlib>

namespace velmo::app {

commands::UpdateKeySetting update_key_setting(std::string_view base64_line)
{
    if (base64_line.empty())
        return {};
    Result<commands::UpdatePublicKey> key = commands::UpdatePublicKey::parse(base64_line);
    if (!key) {
        std::fprintf(stderr, "error while running velmo desktop shell: VELMO_UPDATE_PUBLIC_KEY: %s\n",
                     key.error().c_str());
        std::abort();
    }
    return {std::move(*key)};
}

} // namespace velmo::app
