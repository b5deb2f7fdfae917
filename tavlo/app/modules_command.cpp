/*
 * Lists what the runtime loaded, as text or as one JSON object. The options are parsed first, so a
 * wrong one throws before a runtime is built. The runtime is then handed one of two listing
 * functions, which take the same two steps: the module records the runtime keeps, then the source
 * types enumerated from the library.
 */
#include "modules_command.h"

#include <cstdio>

#include <tavlo/source.h>

#include "app_paths.h"
#include "app_runtime.h"
#include "argument_reader.h"
#include "command_error.h"
#include "json_text.h"

namespace {
const char* sourceKindName(tavlo_source_type type) {
    switch (type) {
    case TAVLO_SOURCE_TYPE_INPUT:
        return "input";
    case TAVLO_SOURCE_TYPE_FILTER:
        return "filter";
    case TAVLO_SOURCE_TYPE_TRANSITION:
        return "transition";
    case TAVLO_SOURCE_TYPE_SCENE:
        return "scene";
    }
    // The switch has no default: a type outside the four cases ends up here.
    return "other";
}

// --json: {"folder": ..., "modules": [{"file", "outcome", "description"}],
//          "source_types": [{"id", "kind"}]}
int listModulesAsJson(AppRuntime& runtime) {
    std::string text = "{\"folder\": " + jsonQuoted(pluginDir()) + ", \"modules\": [";
    for (size_t i = 0; i < runtime.modules().size(); ++i) {
        const ModuleRecord& module = runtime.modules()[i];
        // The comma goes before each item but the first, so an empty list gives "[]" and no comma
        // trails.
        text += std::string(i ? ", " : "") + "{\"file\": " + jsonQuoted(module.fileName) +
                ", \"outcome\": " + jsonQuoted(describeOutcome(module)) +
                ", \"description\": " + jsonQuoted(module.description) + "}";
    }
    text += "], \"source_types\": [";
    const char* id = nullptr;
    // The index counts up until the enumeration returns false; each successful call leaves the
    // next type's id in id.
    for (size_t i = 0; tavlo_enum_source_types(i, &id); ++i) {
        // A type without info still gets its entry, with an empty kind rather than "other".
        const tavlo_source_info* info = tavlo_find_source_info(id);
        text += std::string(i ? ", " : "") + "{\"id\": " + jsonQuoted(id) +
                ", \"kind\": " + jsonQuoted(info ? sourceKindName(info->type) : "") + "}";
    }
    std::printf("%s]}\n", text.c_str());
    return exitSuccess;
}

int listModules(AppRuntime& runtime) {
    std::printf("Modules in %s:\n", pluginDir().c_str());
    if (runtime.modules().empty())
        std::printf("  (none)\n");
    for (const ModuleRecord& module : runtime.modules()) {
        // The widths are minimums: a file name over 24 characters shifts its line's columns and is
        // not cut.
        std::printf("  %-24s %-10s %s\n", module.fileName.c_str(), describeOutcome(module).c_str(),
                    module.description.c_str());
    }
    std::printf("Source types:\n");
    const char* id = nullptr;
    for (size_t i = 0; tavlo_enum_source_types(i, &id); ++i) {
        const tavlo_source_info* info = tavlo_find_source_info(id);
        std::printf("  %-24s %s\n", id, info ? sourceKindName(info->type) : "");
    }
    return exitSuccess;
}
} // namespace

int runModules(int& argc, char** argv, const std::vector<std::string>& arguments) {
    RuntimeOptions options;
    bool json = false;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        std::string option = reader.next();
        if (option == "--safe-mode")
            options.safeMode = true;
        else if (option == "--verbose")
            options.verbose = true;
        else if (option == "--json")
            json = true;
        else
            throw usageError("unknown option '" + option + "' for modules");
    }
    AppRuntime runtime(argc, argv, options);
    return runtime.run(json ? listModulesAsJson : listModules);
}
