#pragma once

// The messages that cross between the web process and the UI process. Both
// sides include this file, so the names and GVariant shapes cannot drift.

#include <cstddef>

namespace velmo::shell::protocol {

// Web process -> UI: one call of the page API.
//   (command, document address, document id, opaque origin?,
//    ancestor origins (parent first; empty at top level), payload)
// The address and the origins are the calling document's own. payload is a
// variant holding either "s" (JSON text) or "ay" (raw bytes); it comes last
// so that the UI can judge a call before it looks at the payload.
inline constexpr char kInvoke[] = "velmo.invoke";
inline constexpr char kInvokeSignature[] = "(sstbasv)";

// Web process -> UI: may this document make this call? kInvoke without its
// payload, sent first for a payload larger than kAskAbove bytes, so that a
// refused call never carries its payload across. The reply is a kReply: the
// refusal the call itself would get, or (true, "null") for "send it". Only
// then is the call sent, and judged again, as kInvoke.
//   (command, document address, document id, opaque origin?, ancestor origins)
inline constexpr char kMayInvoke[] = "velmo.may-invoke";
inline constexpr char kMayInvokeSignature[] = "(sstbas)";
// Below it a call is one message: the round trip of asking would cost more
// than what a refused call's payload costs the UI.
inline constexpr std::size_t kAskAbove = 64 * 1024;

// UI -> web process, as the reply to kInvoke: (resolved?, JSON text).
inline constexpr char kReply[] = "velmo.reply";
inline constexpr char kReplySignature[] = "(bs)";

// Web process -> UI, no reply: the document with this id was replaced by
// another in its frame; its listeners are gone with it. (t)
inline constexpr char kDocumentGone[] = "velmo.document-gone";
inline constexpr char kDocumentGoneSignature[] = "(t)";

// UI -> web process: an event for the listed documents: (event, JSON payload, document ids).
inline constexpr char kEvent[] = "velmo.event";
inline constexpr char kEventSignature[] = "(ssat)";

// The scheme of the shell's own local pages, and the one host they answer at.
inline constexpr char kLocalScheme[] = "velmo-app";
inline constexpr char kLocalHost[] = "localhost";

} // namespace velmo::shell::protocol
