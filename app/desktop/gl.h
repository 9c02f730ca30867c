#pragma once
// Owning handles for OpenGL objects, and shader programs built from source.
#include <epoxy/gl.h>

#include <string>
#include <utility>

namespace tarn::desktop::gl {

/// One GL name with the function that frees it; move-only.
template <void (*Free)(GLuint)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(GLuint id) : id_(id) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_) Free(id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

void freeBuffer(GLuint id);
void freeVertexArray(GLuint id);
void freeTexture(GLuint id);
void freeProgram(GLuint id);
void freeFramebuffer(GLuint id);
void freeRenderbuffer(GLuint id);

using Buffer = Handle<freeBuffer>;
using VertexArray = Handle<freeVertexArray>;
using Texture = Handle<freeTexture>;
using Program = Handle<freeProgram>;
using Framebuffer = Handle<freeFramebuffer>;
using Renderbuffer = Handle<freeRenderbuffer>;

Buffer makeBuffer();
VertexArray makeVertexArray();
Texture makeTexture();
Framebuffer makeFramebuffer();
Renderbuffer makeRenderbuffer();

/// Compiles and links a program; on failure returns an empty handle with the driver's log in
/// `error`.
Program buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

/// A uniform's location (cached by the caller).
inline GLint uniform(const Program& p, const char* name) { return glGetUniformLocation(p.id(), name); }

}  // namespace tarn::desktop::gl
