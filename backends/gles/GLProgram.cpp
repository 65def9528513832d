#include "backends/gles/GLProgram.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

namespace vantri {

namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return std::string(log.data());
}

GLuint compile(GLenum type, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLProgram::Result GLProgram::create(const char* name, const char* vertexSource,
                                    const char* fragmentSource) {
    Result result;
    std::string error;
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vertex) {
        result.error = std::string(name) + " vertex shader: " + error;
        return result;
    }
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fragment) {
        glDeleteShader(vertex);
        result.error = std::string(name) + " fragment shader: " + error;
        return result;
    }
    std::unique_ptr<GLProgram> program(new GLProgram());
    program->program_ = glCreateProgram();
    glAttachShader(program->program_, vertex);
    glAttachShader(program->program_, fragment);
    glLinkProgram(program->program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program->program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program->program_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
        glGetProgramInfoLog(program->program_, length, nullptr, log.data());
        result.error = std::string(name) + " program: " + log.data();
        return result;
    }
    result.program = std::move(program);
    return result;
}

GLProgram::~GLProgram() {
    glDeleteProgram(program_);
}

int GLProgram::uniform(const char* name) const {
    return glGetUniformLocation(program_, name);
}

void GLProgram::use() const {
    glUseProgram(program_);
}

} // namespace vantri
