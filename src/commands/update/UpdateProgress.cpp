#include "commands/update/UpdateProgress.h"

#include <algorithm>
#include <cmath>

namespace velmo::commands {

std::int32_t UpdateProgress::percent() const
{
    if (total == 0)
        return -1;
    // Division first: received * 100 / total can round to a different double,
    // and near a half that changes the whole percent.
    const double share = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    return static_cast<std::int32_t>(std::min(std::round(share), 100.0));
}

nlohmann::ordered_json UpdateProgress::to_json() const
{
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["received"] = received;
    payload["total"] = total;
    payload["percent"] = percent();
    return payload;
}

} // namespace velmo::commands
