#pragma once
// One entry of the plug-in list and the order the list is kept in.
#include <string>
#include <string_view>

#include "discovery/effect_traits.h"

// One audio class of one bundle. A plain value; field order is part of the list format's
// in-memory contract shared by the module and the scanner.
struct VST3PluginInfo {
    std::string name;         // class display name
    std::string id;           // class id text: 32 upper-case hex digits, or the module info's CID
    std::string path;         // bundle directory as the bundle search found it
    std::string pluginName;   // bundle file name without extension
    bool isFX = false;        // an effect (no sub-category contains "Instrument")
    bool discardable = false; // the factory forbids reusing this entry from an earlier list
    EffectTraits traits;      // what the loader child learnt by instantiating the class

    bool operator==(const VST3PluginInfo& other) const {
        return name == other.name && id == other.id && path == other.path &&
               pluginName == other.pluginName && isFX == other.isFX &&
               discardable == other.discardable && traits == other.traits;
    }
};

// "A".."Z" to "a".."z"; every other byte, UTF-8 included, unchanged. Any thread.
std::string foldAsciiCase(std::string_view text);

// Folded name, folded pluginName, path, id; bytes compared as unsigned, a proper prefix
// first. Any thread.
bool pluginListLess(const VST3PluginInfo& a, const VST3PluginInfo& b);

// The bundle's name as listed: the last element of the bundle path without its extension.
// Any thread.
std::string pluginNameFromPath(const std::string& bundlePath);
