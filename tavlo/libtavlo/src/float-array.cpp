// Growable float arrays. One owner thread at a time (the filter's audio thread).
#include <tavlo/audio.h>
#include <tavlo/base.h>

#include <algorithm>
#include <cstring>

extern "C" {

void tavlo_float_array_init(struct tavlo_float_array* array) {
    if (array)
        std::memset(array, 0, sizeof *array);
}

void tavlo_float_array_free(struct tavlo_float_array* array) {
    if (!array)
        return;
    tavlo_free(array->array);
    std::memset(array, 0, sizeof *array);
}

void tavlo_float_array_resize(struct tavlo_float_array* array, size_t size) {
    if (!array)
        return;
    if (size > array->capacity) {
        size_t capacity = std::max(array->capacity * 2, size);
        auto* grown = static_cast<float*>(tavlo_realloc(array->array, capacity * sizeof(float)));
        if (!grown)
            return; // keeps the old contents and size
        array->array = grown;
        array->capacity = capacity;
    }
    if (size > array->num)
        std::memset(array->array + array->num, 0, (size - array->num) * sizeof(float));
    array->num = size;
}

} // extern "C"
