// The desktop bridge: answers the panel's speech messages with the shell's
// native speech, and tells the page it runs on the desktop.
//
// It runs at the start of every top-level document, before the page's own
// scripts, so it keeps its own references to the built-ins it relies on: a
// page that later replaces them cannot bend the origin check.
(function () {
    "use strict";

    if (window.__VELMO_DESKTOP_BRIDGE_INSTALLED__)
        return;
    window.__VELMO_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VELMO_DESKTOP__ = true;

    var PRODUCT_DOMAIN = "@VELMO_PRODUCT_DOMAIN@";
    var MAX_TEXT = 400;

    var apply = Reflect.apply;
    var PromiseCtor = Promise;
    var resolved = Promise.resolve.bind(Promise);
    var URLCtor = URL;
    var hostnameOf = Object.getOwnPropertyDescriptor(URL.prototype, "hostname").get;
    var startsWith = String.prototype.startsWith;
    var endsWith = String.prototype.endsWith;
    var slice = String.prototype.slice;
    var trim = String.prototype.trim;
    var location = window.location;
    var originOf = Object.getOwnPropertyDescriptor(Location.prototype, "origin")
        ? Object.getOwnPropertyDescriptor(Location.prototype, "origin").get
        : null;

    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    function ignore() {}

    function pageOrigin() {
        return originOf ? apply(originOf, location, []) : location.origin;
    }

    // The shell's invoke function, looked up at every call: the page may
    // have replaced or removed it since.
    function invoke(command, args) {
        try {
            var shell = window.__VELMO_SHELL__;
            var invokeFunction = shell && shell.invoke;
            if (typeof invokeFunction !== "function")
                return undefined;
            return apply(invokeFunction, shell, [command, args]);
        } catch (error) {
            return undefined;
        }
    }

    function invokeAndForget(command, args) {
        var pending = invoke(command, args);
        try {
            if (pending && typeof pending.then === "function")
                pending.then(ignore, ignore);
        } catch (error) {
            // Nothing to report: the answer is not used.
        }
    }

    function isTrustedOrigin(origin) {
        if (origin === pageOrigin())
            return true;
        var host;
        try {
            host = apply(hostnameOf, new URLCtor(origin), []);
        } catch (error) {
            return false;
        }
        return host === PRODUCT_DOMAIN
            || apply(endsWith, host, ["." + PRODUCT_DOMAIN])
            || host === "localhost"
            || host === "127.0.0.1";
    }

    // At most once per document; messages that arrive while the first
    // answer is pending see "unavailable".
    function probeNativeTts() {
        if (nativeTtsProbed)
            return resolved(nativeTtsAvailable);
        nativeTtsProbed = true;
        var pending = invoke("tts_available", {});
        var then;
        try {
            then = pending && pending.then;
        } catch (error) {
            then = undefined;
        }
        if (typeof then !== "function") {
            nativeTtsAvailable = false;
            return resolved(false);
        }
        return new PromiseCtor(function (resolve) {
            function settle(available) {
                nativeTtsAvailable = available;
                resolve(available);
            }
            try {
                apply(then, pending, [function (value) { settle(!!value); }, function () { settle(false); }]);
            } catch (error) {
                settle(false);
            }
        });
    }

    function speak(data) {
        var text = typeof data.text === "string" ? apply(trim, apply(slice, data.text, [0, MAX_TEXT]), []) : "";
        if (!text)
            return;
        var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
        var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
        probeNativeTts().then(function (available) {
            if (available)
                invokeAndForget("tts_speak", { text: text, lang: lang, rate: rate });
        });
    }

    function answerPing(event) {
        var source = event.source;
        var origin = event.origin;
        probeNativeTts().then(function (available) {
            if (!available)
                return;
            var target = source || window;
            try {
                target.postMessage({ type: "velmo.tts.pong" }, origin === "null" ? "*" : origin);
            } catch (error) {
                // The sender is gone or refuses the message: nobody to tell.
            }
        });
    }

    function onMessage(event) {
        var data = event.data;
        if (!data || typeof data.type !== "string" || !apply(startsWith, data.type, ["velmo.tts."]))
            return;
        if (!isTrustedOrigin(event.origin))
            return;
        switch (data.type) {
        case "velmo.tts.speak":
            speak(data);
            break;
        case "velmo.tts.stop":
            if (nativeTtsAvailable)
                invokeAndForget("tts_stop", {});
            break;
        case "velmo.tts.ping":
            answerPing(event);
            break;
        default:
            // Includes our own pongs, which come back to this window.
            break;
        }
    }

    window.addEventListener("message", onMessage);
})();
