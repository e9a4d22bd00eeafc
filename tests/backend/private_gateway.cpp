#include "private_gateway.h"

#include "test_client.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::backend_test {

namespace {

std::string portFileValue(const std::filesystem::path &file, const std::string &key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

} // namespace

PrivateGateway::PrivateGateway(const BackendTestEnv &env, const std::string &binary,
                               const std::map<std::string, std::string> &settings, bool supervised)
    : _anonKey(env.anonKey) {
    std::ifstream in(env.value("BACKEND_DIR") + "/backend.env");
    _folder = std::filesystem::temp_directory_path() / ("orvanta-gateway-" + randomHexString(8));
    std::filesystem::create_directories(_folder);
    std::map<std::string, std::string> values{{"GATEWAY_PORT", "0"}, {"ACCESS_LOG", "false"}};
    for (const auto &[k, v] : settings)
        values[k] = v;
    std::ofstream out(_folder / "backend.env");
    for (std::string line; std::getline(in, line);)
        if (!values.count(line.substr(0, line.find('='))))
            out << line << "\n";
    for (const auto &[k, v] : values)
        out << k << "=" << v << "\n";
    out.close();
    const std::string envFile = (_folder / "backend.env").string();
    const std::string portFile = (_folder / "port").string();
    const std::string logFile = (_folder / "gateway.log").string();
    _pid = fork();
    if (_pid == 0) {
        setpgid(0, 0);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            dup2(log, STDERR_FILENO);
            dup2(log, STDOUT_FILENO);
        }
        execl(binary.c_str(), binary.c_str(), supervised ? "supervise" : "serve", "--env", envFile.c_str(),
              "--port-file", portFile.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 400 && portFileValue(portFile, "GATEWAY_PORT").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string text = portFileValue(portFile, "GATEWAY_PORT");
    if (!text.empty())
        _port = static_cast<unsigned short>(std::stoi(text));
}

PrivateGateway::~PrivateGateway() {
    if (_pid > 0) {
        kill(-_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (waitpid(_pid, &status, WNOHANG) == 0) {
            kill(-_pid, SIGKILL);
            waitpid(_pid, &status, 0);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(_folder, ec);
}

pid_t PrivateGateway::servingPid() const {
    const std::string text = portFileValue(_folder / "port", "GATEWAY_PID");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

std::string PrivateGateway::log() const {
    std::ifstream in(_folder / "gateway.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Reply PrivateGateway::post(const std::string &target, const nlohmann::json &body) const {
    return httpRequest("127.0.0.1", _port, "POST", target, {{"apikey", _anonKey}, {"Content-Type", "application/json"}},
                       body.dump());
}

std::string gatewayProgram() {
    const char *binary = std::getenv("ORVANTA_GATEWAY");
    if (!binary || !*binary)
        throw std::runtime_error("ORVANTA_GATEWAY names the gateway program");
    return binary;
}

} // namespace orvanta::backend_test
