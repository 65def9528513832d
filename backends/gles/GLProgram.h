// A linked GLSL ES 3.00 program and its uniform locations, owned for the life of the renderer
// that made it. Use with the context current.
#pragma once

#include <memory>
#include <string>

namespace vantri {

class GLProgram {
public:
    struct Result {
        std::unique_ptr<GLProgram> program; // empty on failure
        std::string error;                  // the compiler's or linker's log
    };
    // Attribute locations are set in the shaders with layout qualifiers.
    static Result create(const char* name, const char* vertexSource, const char* fragmentSource);

    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    unsigned id() const { return program_; }
    int uniform(const char* name) const;
    void use() const;

private:
    GLProgram() = default;
    unsigned program_ = 0;
};

} // namespace vantri
