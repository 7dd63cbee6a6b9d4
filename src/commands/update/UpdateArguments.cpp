#include "commands/update/UpdateArguments.h"

#include "commands/ArgumentDecoder.h"

#include <utility>

namespace velmo::commands {

Result<UpdateBeginArguments> decode_update_begin_arguments(const ArgumentDecoder& page)
{
    auto filename = page.required_string("filename");
    if (!filename)
        return fail(filename.error());
    auto total = page.optional_u64("total", 0);
    if (!total)
        return fail(total.error());
    return UpdateBeginArguments {std::string(*filename), *total};
}

Result<UpdateChunkArguments> decode_update_chunk_arguments(const ArgumentDecoder& page)
{
    auto data = page.required_string("data");
    if (!data)
        return fail(data.error());
    return UpdateChunkArguments {*data};
}

Result<UpdateInstallArguments> decode_update_install_arguments(const ArgumentDecoder& page)
{
    auto signature = page.optional_string("signature");
    if (!signature)
        return fail(signature.error());
    return UpdateInstallArguments {std::move(*signature)};
}

} // namespace velmo::commands
