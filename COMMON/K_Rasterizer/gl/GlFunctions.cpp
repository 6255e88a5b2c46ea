/*
 * Fills the process-wide table of OpenGL pointers by name and answers extension queries through
 * that same table. Loading has to come first, with the context current, because GlHasExtension
 * calls through gl.GetIntegerv and gl.GetStringi.
 */
#include "K_Rasterizer/gl/GlFunctions.h"

#include <cstring>
#include <string>

GlFunctions gl;

int GlLoadFunctions(void* (*lookup)(const char* name)) {
    int ok = 1;
    std::string full;
// The row's name is stringized, so GetString is looked up as "glGetString". A miss clears ok
// without returning, so the rows after it are still looked up.
#define KAIDOMAR_GL_LOAD(ret, name, params)                                                        \
    full = "gl";                                                                                   \
    full += #name;                                                                                 \
    gl.name = reinterpret_cast<ret(APIENTRYP) params>(lookup(full.c_str()));                       \
    if (!gl.name) ok = 0;
    KAIDOMAR_GL_FUNCTIONS(KAIDOMAR_GL_LOAD)
#undef KAIDOMAR_GL_LOAD
#define KAIDOMAR_GL_LOAD_OPTIONAL(ret, name, params)                                               \
    full = "gl";                                                                                   \
    full += #name;                                                                                 \
    gl.name = reinterpret_cast<ret(APIENTRYP) params>(lookup(full.c_str()));
    KAIDOMAR_GL_OPTIONAL_FUNCTIONS(KAIDOMAR_GL_LOAD_OPTIONAL)
#undef KAIDOMAR_GL_LOAD_OPTIONAL
    return ok;
}

int GlHasExtension(const char* name) {
    // Starting at 0 means a query that writes nothing ends in "not listed" and not in a loop over
    // garbage.
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        // The whole string has to match, so a name that is only a prefix of a listed extension
        // does not count.
        if (extension && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0) return 1;
    }
    return 0;
}
