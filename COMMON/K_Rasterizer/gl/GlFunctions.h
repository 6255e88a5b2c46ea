/*
 * Builds a table of OpenGL function pointers from two macro lists, one of required entry points
 * and one of optional ones. A row holds a return type, a name without its gl prefix and a
 * parenthesised parameter list. The same rows declare the struct's members here and drive the
 * lookups in GlLoadFunctions, so a function added to a list is declared and loaded together.
 * Callers make a context current, run GlLoadFunctions, check its result and then call through the
 * shared gl object. GlHasExtension reads that object too, so it belongs after loading.
 */
#pragma once
// The OpenGL 3.3 core entry points the back end uses, loaded at context creation through the
// context's own lookup (EGL or SDL), so that no loader library is needed. One table per
// process: the back end makes one context at a time.
#include <GL/glcorearb.h>

// X(return type, name, parameter list)
#define KAIDOMAR_GL_FUNCTIONS(X)                                                                   \
    X(const GLubyte*, GetString, (GLenum))                                                         \
    X(const GLubyte*, GetStringi, (GLenum, GLuint))                                                \
    X(void, GetIntegerv, (GLenum, GLint*))                                                         \
    X(GLenum, GetError, (void))                                                                    \
    X(void, Enable, (GLenum))                                                                      \
    X(void, Disable, (GLenum))                                                                     \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                            \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                             \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                      \
    X(void, ClearDepth, (GLdouble))                                                                \
    X(void, ClearStencil, (GLint))                                                                 \
    X(void, Clear, (GLbitfield))                                                                   \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                               \
    X(void, DepthMask, (GLboolean))                                                                \
    X(void, StencilMask, (GLuint))                                                                 \
    X(void, DepthFunc, (GLenum))                                                                   \
    X(void, DepthRange, (GLdouble, GLdouble))                                                      \
    X(void, BlendFunc, (GLenum, GLenum))                                                           \
    X(void, CullFace, (GLenum))                                                                    \
    X(void, FrontFace, (GLenum))                                                                   \
    X(void, PolygonMode, (GLenum, GLenum))                                                         \
    X(void, PolygonOffset, (GLfloat, GLfloat))                                                     \
    X(void, ProvokingVertex, (GLenum))                                                             \
    X(void, PixelStorei, (GLenum, GLint))                                                          \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                   \
    X(void, ReadBuffer, (GLenum))                                                                  \
    X(void, Finish, (void))                                                                        \
    X(void, Flush, (void))                                                                         \
    X(void, GenTextures, (GLsizei, GLuint*))                                                       \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                              \
    X(void, BindTexture, (GLenum, GLuint))                                                         \
    X(void, ActiveTexture, (GLenum))                                                               \
    X(void, TexImage1D, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*))       \
    X(void, TexImage2D,                                                                            \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                \
    X(void, CompressedTexImage2D,                                                                  \
      (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))                      \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                \
    X(void, TexParameteriv, (GLenum, GLenum, const GLint*))                                        \
    X(void, GenSamplers, (GLsizei, GLuint*))                                                       \
    X(void, DeleteSamplers, (GLsizei, const GLuint*))                                              \
    X(void, BindSampler, (GLuint, GLuint))                                                         \
    X(void, SamplerParameteri, (GLuint, GLenum, GLint))                                            \
    X(void, SamplerParameterfv, (GLuint, GLenum, const GLfloat*))                                  \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                        \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                               \
    X(void, BindBuffer, (GLenum, GLuint))                                                          \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                 \
    X(void, BufferSubData, (GLenum, GLintptr, GLsizeiptr, const void*))                            \
    X(void*, MapBufferRange, (GLenum, GLintptr, GLsizeiptr, GLbitfield))                           \
    X(GLboolean, UnmapBuffer, (GLenum))                                                            \
    X(GLsync, FenceSync, (GLenum, GLbitfield))                                                     \
    X(GLenum, ClientWaitSync, (GLsync, GLbitfield, GLuint64))                                      \
    X(void, DeleteSync, (GLsync))                                                                  \
    X(void, GenVertexArrays, (GLsizei, GLuint*))                                                   \
    X(void, DeleteVertexArrays, (GLsizei, const GLuint*))                                          \
    X(void, BindVertexArray, (GLuint))                                                             \
    X(void, EnableVertexAttribArray, (GLuint))                                                     \
    X(void, DisableVertexAttribArray, (GLuint))                                                    \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))         \
    X(void, VertexAttrib4f, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                          \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                   \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                          \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                     \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                             \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                         \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                    \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                  \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                         \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                    \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                               \
    X(void, BlitFramebuffer,                                                                       \
      (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))                \
    X(GLuint, CreateShader, (GLenum))                                                              \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                   \
    X(void, CompileShader, (GLuint))                                                               \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                 \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                \
    X(void, DeleteShader, (GLuint))                                                                \
    X(GLuint, CreateProgram, (void))                                                               \
    X(void, AttachShader, (GLuint, GLuint))                                                        \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                                   \
    X(void, BindFragDataLocation, (GLuint, GLuint, const GLchar*))                                 \
    X(void, LinkProgram, (GLuint))                                                                 \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                               \
    X(void, DeleteProgram, (GLuint))                                                               \
    X(void, UseProgram, (GLuint))                                                                  \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                          \
    X(void, Uniform1i, (GLint, GLint))                                                             \
    X(void, Uniform1f, (GLint, GLfloat))                                                           \
    X(void, Uniform2f, (GLint, GLfloat, GLfloat))                                                  \
    X(void, Uniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                                \
    X(void, Uniform4fv, (GLint, GLsizei, const GLfloat*))                                          \
    X(void, UniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat*))                         \
    X(void, UniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                         \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                  \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                  \
    X(void, DrawElementsBaseVertex, (GLenum, GLsizei, GLenum, const void*, GLint))

// Entry points of extensions the back end uses when the context has them: null otherwise.
#define KAIDOMAR_GL_OPTIONAL_FUNCTIONS(X)                                                          \
    X(void, BufferStorage, (GLenum, GLsizeiptr, const void*, GLbitfield))

// Holds one pointer for each row of both lists and has no constructor or initialisers. The shared
// gl object has static storage, so its pointers are null before the first load, whereas a local
// instance would start with indeterminate values. Another load overwrites every pointer, with null
// where the lookup finds nothing, so no address survives from an earlier context. After a result
// of 0 the table can mix usable and null required pointers. After a result of 1 the optional
// BufferStorage can still be null, so test it before calling.
struct GlFunctions {
// Turns a row into a member: X(void, Clear, (GLbitfield)) declares Clear as a pointer to a
// function taking a GLbitfield and returning void, called as gl.Clear(mask). APIENTRYP supplies
// both the star and the platform's GL calling convention, which has to agree with the driver's.
// The casts in GlLoadFunctions spell the type from the same three parts, so a wrong parameter list
// in a row would compile there and only go wrong at the call. The parentheses around the list let
// its commas pass through the macro as one argument.
#define KAIDOMAR_GL_MEMBER(ret, name, params) ret(APIENTRYP name) params;
    // Both lists expand through the same member macro, so the struct does not show which pointers
    // are optional. The difference lies in the loader: a missing function from the first list
    // turns the result into 0, while one from the second is just left null. An entry point that a
    // plain 3.3 context may lack therefore belongs in the second list, with a null test at its
    // callers. A name can stand in one list only, since a second row would declare the same member
    // twice.
    KAIDOMAR_GL_FUNCTIONS(KAIDOMAR_GL_MEMBER)
    KAIDOMAR_GL_OPTIONAL_FUNCTIONS(KAIDOMAR_GL_MEMBER)
#undef KAIDOMAR_GL_MEMBER
};

// The table of the current context. Valid between a successful GlLoadFunctions and the
// context's destruction.
extern GlFunctions gl;

// Fills the table through `lookup`; 1 when every required entry point was found, 0 otherwise.
int GlLoadFunctions(void* (*lookup)(const char* name));
// Whether the current context lists the extension.
int GlHasExtension(const char* name);
