// Argument vectors for child processes. One owner thread at a time.
#include <tavlo/base.h>

#include <string>
#include <vector>

struct tavlo_args {
    std::vector<std::string> items; // items[0] is the program path
};

extern "C" {

tavlo_args_t* tavlo_args_create(const char* program) {
    if (!program || !*program)
        return nullptr;
    auto* args = new tavlo_args;
    args->items.emplace_back(program);
    return args;
}

void tavlo_args_add(tavlo_args_t* args, const char* arg) {
    if (args && arg)
        args->items.emplace_back(arg);
}

size_t tavlo_args_count(const tavlo_args_t* args) {
    return args ? args->items.size() : 0;
}

const char* tavlo_args_get(const tavlo_args_t* args, size_t index) {
    if (!args || index >= args->items.size())
        return nullptr;
    return args->items[index].c_str();
}

void tavlo_args_destroy(tavlo_args_t* args) {
    delete args;
}

} // extern "C"
