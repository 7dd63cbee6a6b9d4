#include "app/PanelAddress.h"

#include "url/URLParser.h"

namespace velmo::app {

Result<shell::WindowContent> panel_content(std::string_view address)
{
    // A byte comparison on purpose: "HTTPS://…" or "ftp://…" are not panel
    // addresses and open the local page.
    if (!address.starts_with("http"))
        return shell::WindowContent {shell::LocalContent {"index.html"}};
    auto parsed = url::parse(address);
    if (!parsed)
        return fail(std::string(url::describe(parsed.error())));
    return shell::WindowContent {shell::ExternalContent {std::move(parsed).value()}};
}

} // namespace velmo::app
