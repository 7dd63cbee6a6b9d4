// The page API, installed into every document before the page's own scripts
// run. It keeps references to the built-ins it needs, so that a page which
// later replaces JSON, Promise or Map only breaks its own calls. It decides
// nothing the shell relies on: whether the arguments are bytes, how large
// they are and who is calling are read natively from the values themselves.
(function (post) {
    "use strict";
    const PromiseCtor = Promise;
    const StringCtor = String;
    const MapCtor = Map;
    const isView = ArrayBuffer.isView;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const freeze = Object.freeze;
    const defineProperty = Object.defineProperty;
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
            // The JSON text is made here, where the page's own toJSON and
            // getters run, before the shell looks at anything; a typed
            // array, which the shell sends as bytes, is spared it.
            post(StringCtor(command), args, isView(args) ? undefined : stringify(args), resolve, reject);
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
