// The page API, installed into every document before the page's own scripts
// run. It keeps references to the built-ins it needs, so that a page which
// later replaces JSON, Promise or Map only breaks its own calls. It decides
// nothing the shell relies on: whether the arguments are bytes, how large
// they are and who is calling are read natively from the values themselves.
//
// noteDomains(document) has the shell read, where page script cannot speak,
// the domain of every document of this process and whom each can script
// now; it is called once a document's domain has been set, with that
// document (null when the setting failed).
(function (post, noteDomains) {
    "use strict";
    const PromiseCtor = Promise;
    const StringCtor = String;
    const MapCtor = Map;
    const isView = ArrayBuffer.isView;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const freeze = Object.freeze;
    const defineProperty = Object.defineProperty;
    const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
    const mapGet = Map.prototype.get;
    const mapSet = Map.prototype.set;
    const mapDelete = Map.prototype.delete;
    const mapValues = Map.prototype.values;
    const arrayFrom = Array.from;
    const call = Function.prototype.call.bind(Function.prototype.call);
    const defer = setTimeout;

    const listeners = new MapCtor(); // event name -> Map(listener id -> handler)

    function invoke(command, args) {
        return new PromiseCtor(function (resolve, reject) {
            let name;
            try {
                name = StringCtor(command);
            } catch (error) {
                reject("command name is not a string");
                return;
            }
            // The JSON text is made here, where the page's own toJSON and
            // getters run, before the shell looks at anything; a typed
            // array or a DataView, which the shell sends as bytes, is spared
            // it. Arguments that have none (a BigInt, a cycle, a getter
            // that throws) go as null: whether the name may be called is
            // still the shell's to say, and the answer a string either way.
            let text;
            if (!isView(args)) {
                try {
                    text = stringify(args);
                } catch (error) {
                    text = null;
                }
            }
            post(name, args, text, resolve, reject);
        });
    }

    function listen(event, handler) {
        if (typeof handler !== "function")
            return PromiseCtor.reject("listen needs a handler function");
        event = StringCtor(event);
        return invoke("shell.event.listen", { event: event }).then(function (id) {
            let forEvent = call(mapGet, listeners, event);
            if (!forEvent) {
                forEvent = new MapCtor();
                call(mapSet, listeners, event, forEvent);
            }
            call(mapSet, forEvent, id, handler);
            return function unlisten() {
                call(mapDelete, forEvent, id);
                return invoke("shell.event.unlisten", { event: event, id: id });
            };
        });
    }

    // A document that relaxes document.domain lends its script access, and
    // so its page API, to every document at that domain; setting it back
    // takes none of it back. So the shell must see every domain a document
    // is ever at, also one held only between two of its calls. Every way to
    // set it goes through the engine's setter on Document.prototype, and
    // every window of this process gets this one in its place before any
    // page script runs; the engine's own is kept here, where page script
    // cannot reach it, and cannot be put back. No page code runs between the
    // engine's setter and the note, thrown or not (the value is made a
    // string before anything is set). The window of a frame's first, empty
    // document is kept for the next one of its origin: it has this setter
    // already.
    const domain = getOwnPropertyDescriptor(Document.prototype, "domain");
    if (domain && domain.configurable) {
        const setDomain = domain.set;
        const setter = getOwnPropertyDescriptor({
            set domain(value) {
                let set = null;
                try {
                    call(setDomain, this, value);
                    set = this;
                } finally {
                    noteDomains(set);
                }
            },
        }, "domain").set;
        defineProperty(Document.prototype, "domain", {
            get: domain.get,
            set: setter,
            enumerable: domain.enumerable,
            configurable: false,
        });
    }

    defineProperty(window, "__VELMO_SHELL__", {
        value: freeze({ invoke: invoke, listen: listen }),
        writable: true,
        configurable: true,
        enumerable: false,
    });

    // Called by the shell for events this document listens to.
    return function dispatch(event, json) {
        const forEvent = call(mapGet, listeners, event);
        if (!forEvent)
            return;
        const message = freeze({ event: event, payload: parse(json) });
        const handlers = arrayFrom(call(mapValues, forEvent));
        for (let i = 0; i < handlers.length; ++i) {
            try {
                handlers[i](message);
            } catch (error) {
                // Report it like any uncaught page error, without stopping
                // the other listeners.
                defer(function () { throw error; });
            }
        }
    };
})
