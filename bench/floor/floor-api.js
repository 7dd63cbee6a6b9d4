// The floor's page API: the least a page needs to make a call and get a
// promise back. Arguments are serialised exactly as the shell's page API
// does, so that both pay the same price in page script.
(function (post) {
    "use strict";
    window.__VELMO_SHELL__ = Object.freeze({
        invoke: function (command, args) {
            return new Promise(function (resolve, reject) {
                post(String(command), args, ArrayBuffer.isView(args) ? undefined : JSON.stringify(args), resolve, reject);
            });
        },
    });
})
