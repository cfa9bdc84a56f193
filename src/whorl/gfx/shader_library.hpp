#pragma once
// Shader modules and the small preprocessor that puts a program's source
// together before GL sees it (no GL here, so it is tested headless).
//
//   ShaderLibrary lib = ShaderLibrary::with_builtins();
//   auto src = lib.compose("#version 330 core\n#import whorl::pbr\n...", {{"SKINNED", "1"}});
//
// Directives: `#import name` inlines a module once per program (an unknown
// module or an import loop is an error); `#define NAME value` records a value
// and is kept for GL; `#ifdef`, `#ifndef`, `#if NAME == n`, `#if NAME != n`,
// `#else`, `#endif` keep or drop lines. Defines given by the caller come
// first, written after the `#version` line. Other directives pass through.
// Built-in modules: "whorl::view" (the view uniforms, with the time),
// "whorl::pbr" (`pbr_light` and its helpers), "whorl::tonemap" (`tonemap`,
// `to_srgb`), "whorl::lights" (a draw's light uniforms and
// `light_incidence`).
#include <map>
#include <string>
#include <string_view>

#include "whorl/error.hpp"

namespace whorl::gfx {

class ShaderLibrary {
public:
    static ShaderLibrary with_builtins();
    void add(std::string name, std::string source) { modules_[std::move(name)] = std::move(source); }
    bool contains(std::string_view name) const { return modules_.contains(std::string(name)); }
    Result<std::string> compose(std::string_view source,
                                const std::map<std::string, std::string>& defines = {}) const;

private:
    std::map<std::string, std::string> modules_;
};

}  // namespace whorl::gfx
