#pragma once

// The messages that cross between the web process and the UI process. Both
// sides include this file, so the names and GVariant shapes cannot drift.

#include "base/VariantRef.h"

#include <glib.h>

#include <cstddef>
#include <iterator>
#include <string_view>

namespace velmo::shell::protocol {

// Who is calling, as the calling document says of itself where page script
// has no hand in it:
//   (document id, document address (without its fragment; empty for an
//    opaque origin), document.domain, opaque origin?,
//    ancestor origins (parent first; empty at top level),
//    sharers: the other origins seen able to script it, sorted)
// A caller that would say more than 64 KiB is not sent: its document's
// calls are refused in the web process.
// The id, the address, the opaque flag and the ancestors are fixed for the
// document's life. The domain is the widest one seen so far: read at every
// call and whenever a document of the process sets its domain, since a
// document may relax it at any time. Sharers are looked for at those sets,
// and only ever added.
inline constexpr char kCallerSignature[] = "(tssbasas)";

// Web process -> UI: one call of the page API: (command, caller, payload).
// payload is a variant holding either "s" (JSON text) or "ay" (raw bytes);
// it comes last so that the UI can judge a call before it looks at the
// payload.
inline constexpr char kInvoke[] = "velmo.invoke";
inline constexpr char kInvokeSignature[] = "(s(tssbasas)v)";

// Web process -> UI: may this document make this call? kInvoke without its
// payload, sent first for a payload larger than kAskAbove bytes, so that a
// refused call never carries its payload across. The reply is a kReply: the
// refusal the call itself would get, or (true, "null") for "send it". Only
// then is the call sent, and judged again, as kInvoke.
//   (command, caller)
inline constexpr char kMayInvoke[] = "velmo.may-invoke";
inline constexpr char kMayInvokeSignature[] = "(s(tssbasas))";
// Both carry the caller as their second field, in its one shape.
static_assert(std::string_view(kInvokeSignature).substr(2, std::string_view(kCallerSignature).size())
              == kCallerSignature);
static_assert(std::string_view(kMayInvokeSignature).substr(2, std::string_view(kCallerSignature).size())
              == kCallerSignature);
// Below it a call is one message: the round trip of asking would cost more
// than what a refused call's payload costs the UI.
inline constexpr std::size_t kAskAbove = 64 * 1024;

// UI -> web process, as the reply to kInvoke: (resolved?, JSON text).
inline constexpr char kReply[] = "velmo.reply";
inline constexpr char kReplySignature[] = "(bs)";

// Web process -> UI, no reply: the document with this id is gone (another
// one is shown in its frame, or its frame is gone); whatever the UI keeps of
// it goes with it. (t)
inline constexpr char kDocumentGone[] = "velmo.document-gone";
inline constexpr char kDocumentGoneSignature[] = "(t)";

// Web process -> UI: a document that has called now says something new of
// itself (a wider domain, another origin that may script it). The UI judges
// its listening anew, as it would judge that caller's call of
// shell.event.listen, and forgets its listeners when that is refused: a
// document relaxed to the bare product domain must not go on receiving the
// events it listened to as a sub-domain's. The reply is a kReply, (true,
// "null") while it may listen; until it comes, the web process holds the
// document's events back. (caller)
inline constexpr char kCallerChanged[] = "velmo.caller-changed";
inline constexpr char kCallerChangedSignature[] = "((tssbasas))";
static_assert(std::string_view(kCallerChangedSignature).substr(1, std::string_view(kCallerSignature).size())
              == kCallerSignature);

// UI -> web process: an event for the listed documents: (event, JSON payload, document ids).
inline constexpr char kEvent[] = "velmo.event";
inline constexpr char kEventSignature[] = "(ssat)";

// Web process -> UI, no reply: the user pressed Alt+Left (false) or
// Alt+Right (true) in a document and nothing in the page prevented it:
// (forward?). The engine counts an arrow key as handled by its own scrolling,
// so the UI process cannot tell these from keys the page took. (b)
inline constexpr char kHistoryKey[] = "velmo.history-key";
inline constexpr char kHistoryKeySignature[] = "(b)";

// Web process -> UI process's web context, once when the extension starts:
// the shell's own files, which the page's media player reads in the page
// process. The reply carries no parameters and, as its one descriptor, a
// sealed memory file holding their GResource bundle; none when the UI has
// none to give. ()
inline constexpr char kLocalFiles[] = "velmo.local-files";

// UI -> every web process as it starts, the extension's initialization
// data: (the cache directory of the page processes, their XDG_CACHE_HOME).
// The UI process's own environment names the user's cache directory, for
// its graphics driver and font library must not read what the page
// processes write; the extension sets the variable in its process before
// anything there reads it.
inline constexpr char kExtensionStartSignature[] = "(s)";

// Whether a message's parameters have the shape `signature`, one of the
// above. Each is a definite type, which a value is of exactly when its type
// string is that signature; GLib's own test, given the signature as a type,
// would check that text for validity again at every message.
inline bool has_shape(GVariant* parameters, std::string_view signature)
{
    return parameters && g_variant_get_type_string(parameters) == signature;
}

// Holds the type information of every shape above for as long as it lives.
// GLib makes the type information of a container type with the first value
// of that type and frees it with the last. Calls answered one after another
// leave no message alive between them, so without this every call and every
// answer built its shape's type information anew, and its members', under
// GLib's lock, and freed it again, in both processes. One value of each shape
// is enough. What takes in each process's messages owns one, for the life of
// the process: the UI's MessageRouter and the web process's extension.
class KeptShapes {
public:
    KeptShapes()
    {
        for (std::size_t i = 0; i < std::size(kSignatures); ++i) {
            // No bytes: the shape's default value, which is all it takes.
            m_values[i] = VariantRef::sink(
                g_variant_new_from_data(G_VARIANT_TYPE(kSignatures[i]), "", 0, FALSE, nullptr, nullptr));
        }
    }

private:
    static constexpr const char* kSignatures[] = {kInvokeSignature,       kMayInvokeSignature,     kReplySignature,
                                                  kDocumentGoneSignature, kCallerChangedSignature, kEventSignature,
                                                  kHistoryKeySignature};
    VariantRef m_values[std::size(kSignatures)];
};

// The scheme of the shell's own local pages, and the one host they answer at.
inline constexpr char kLocalScheme[] = "velmo-app";
inline constexpr char kLocalHost[] = "localhost";

} // namespace velmo::shell::protocol
