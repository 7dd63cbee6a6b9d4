#pragma once

#include <glib.h>
#include <jsc/jsc.h>

namespace velmo::shell::web_process {

// The payload of a call as it crosses to the UI process, told from the
// values themselves, never from anything the page's script world can
// replace (prototypes, Symbol.hasInstance, a length it claims): the bytes of
// the page's argument when it is an ArrayBuffer, a typed array or a DataView
// ("ay"), otherwise the JSON text the page API made of it ("s"), and an empty
// object when there is none (undefined, a function). The page's own toJSON and
// getters may change that text, as they would any JSON.stringify of theirs:
// that only garbles the page's own call.

inline bool is_bytes(JSCValue* args)
{
    return jsc_value_is_array_buffer(args) || jsc_value_is_typed_array(args);
}

// A DataView is a view of a byte buffer, and crosses as its bytes, as a typed
// array does; but the engine's API has no call that knows one. The shell's
// own script world tells them apart with the engine's own getters, which
// page script cannot reach there and which no prototype, subclass or proxy
// of the page's can answer for, and makes a typed array of the same bytes.
// A view whose buffer has been detached, or shrunk under it, has no bytes.
inline constexpr char kDataViewBytesSource[] = R"((function () {
    "use strict";
    const getter = (name) => Object.getOwnPropertyDescriptor(DataView.prototype, name).get;
    const bufferOf = getter("buffer"), offsetOf = getter("byteOffset"), lengthOf = getter("byteLength");
    const call = Function.prototype.call.bind(Function.prototype.call);
    const Bytes = Uint8Array;
    return function (value) {
        let buffer;
        try {
            buffer = call(bufferOf, value);
        } catch (notADataView) {
            return null;
        }
        try {
            return new Bytes(buffer, call(offsetOf, value), call(lengthOf, value));
        } catch (gone) {
            return new Bytes(0);
        }
    };
})())";

// Where that world keeps the function, made at its first DataView. Kept by
// the window it belongs to, and by nothing of the shell's, so that it holds
// no window alive.
inline constexpr char kDataViewBytesName[] = "velmoDataViewBytes";

// The typed array of the DataView `args` (to be freed), made in
// `shell_world`, the shell's own world of the calling window; or null when
// it is none. Page script does not run.
inline JSCValue* data_view_bytes(JSCContext* shell_world, JSCValue* args)
{
    if (!jsc_value_is_object(args) || is_bytes(args))
        return nullptr;
    g_autoptr(JSCValue) reader = jsc_context_get_value(shell_world, kDataViewBytesName);
    if (!reader || !jsc_value_is_function(reader)) {
        g_clear_object(&reader);
        reader = jsc_context_evaluate(shell_world, kDataViewBytesSource, -1);
        if (!reader || !jsc_value_is_function(reader)) {
            jsc_context_clear_exception(shell_world);
            return nullptr;
        }
        jsc_context_set_value(shell_world, kDataViewBytesName, reader);
    }
    JSCValue* bytes = jsc_value_function_call(reader, JSC_TYPE_VALUE, args, G_TYPE_NONE);
    if (bytes && jsc_value_is_typed_array(bytes))
        return bytes;
    // Out of stack, say, in a page that calls from deep down.
    jsc_context_clear_exception(shell_world);
    if (bytes)
        g_object_unref(bytes);
    return nullptr;
}

// The bytes, copied: the page may fill its buffer again before the call goes.
inline GVariant* bytes_variant(JSCValue* args)
{
    const void* data = nullptr;
    gsize size = 0;
    if (jsc_value_is_array_buffer(args)) {
        data = jsc_value_array_buffer_get_data(args, &size);
    } else {
        data = jsc_value_typed_array_get_data(args, nullptr);
        size = jsc_value_typed_array_get_size(args);
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size ? data : "", size, 1);
}

inline gsize bytes_size(JSCValue* args)
{
    return jsc_value_is_array_buffer(args)
        ? jsc_value_array_buffer_get_size(args)
        : jsc_value_typed_array_get_size(args);
}

inline GVariant* empty_object_variant()
{
    return g_variant_new_string("{}");
}

// The JSON text as UTF-8: a copy as large as the text, so made only when the
// call goes.
inline GVariant* text_variant(JSCValue* text)
{
    return g_variant_new_take_string(jsc_value_to_string(text));
}

// A string's length in UTF-16 code units, which its UTF-8 is never shorter
// than, read without copying it. A string primitive's length is its own:
// no prototype or getter of the page's stands in for it. Should it ever not
// read as a number, the text counts as too large to send unasked.
inline gsize text_length(JSCValue* text)
{
    g_autoptr(JSCValue) length = jsc_value_object_get_property(text, "length");
    if (!length || !jsc_value_is_number(length))
        return G_MAXSIZE;
    const double units = jsc_value_to_double(length);
    return units > 0 ? static_cast<gsize>(units) : 0;
}

// All of it at once, for a caller that sends every call straight away.
inline GVariant* payload_variant(JSCValue* args, JSCValue* text)
{
    if (is_bytes(args))
        return bytes_variant(args);
    return jsc_value_is_string(text) ? text_variant(text) : empty_object_variant();
}

} // namespace velmo::shell::web_process
