#pragma once

// The messages that cross between the web process and the UI process. Both
// sides include this file, so the names and GVariant shapes cannot drift.

namespace velmo::shell::protocol {

// Web process -> UI: one call of the page API.
//   (command, document address, document id, opaque origin?,
//    ancestor origins (parent first; empty at top level), payload)
// The address and the origins are the calling document's own. payload is a
// variant holding either "s" (JSON text) or "ay" (raw bytes); it comes last
// so that the UI can judge a call before it looks at the payload.
inline constexpr char kInvoke[] = "velmo.invoke";
inline constexpr char kInvokeSignature[] = "(sstbasv)";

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
