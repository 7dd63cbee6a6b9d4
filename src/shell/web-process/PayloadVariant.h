#pragma once

#include <jsc/jsc.h>
#include <glib.h>

namespace velmo::shell::web_process {

// The payload of a call as it crosses to the UI process: the JSON text the
// page API made of an object ("s"), or the bytes of an ArrayBuffer or typed
// array ("ay"). Anything else counts as an empty object.
inline GVariant* payload_variant(JSCValue* payload)
{
    if (jsc_value_is_string(payload))
        return g_variant_new_take_string(jsc_value_to_string(payload));
    const void* data = nullptr;
    gsize size = 0;
    if (jsc_value_is_array_buffer(payload)) {
        data = jsc_value_array_buffer_get_data(payload, &size);
    } else if (jsc_value_is_typed_array(payload)) {
        data = jsc_value_typed_array_get_data(payload, nullptr);
        size = jsc_value_typed_array_get_size(payload);
    } else {
        return g_variant_new_string("{}");
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size ? data : "", size, 1);
}

// At least the bytes payload_variant() would send, found without copying
// anything: the real size of a buffer, and for a string the count of its
// UTF-16 code units (string_units, counted by the page API on the string it
// made itself), which its UTF-8 is never shorter than.
inline gsize payload_size(JSCValue* payload, gsize string_units)
{
    if (jsc_value_is_string(payload))
        return string_units;
    if (jsc_value_is_array_buffer(payload))
        return jsc_value_array_buffer_get_size(payload);
    if (jsc_value_is_typed_array(payload))
        return jsc_value_typed_array_get_size(payload);
    return 0;
}

} // namespace velmo::shell::web_process
