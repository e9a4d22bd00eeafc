#pragma once

#include "test_client.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvanta::backend_test {

// Gives each test the back end the CTest fixture started.
class BackendFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            throw std::runtime_error(std::string("no back end: set ") + BackendTestEnv::kVariable +
                                     " to the file backend-up --test-env wrote");
        backend = std::make_unique<Backend>(std::move(*env));
    }
    static void TearDownTestSuite() { backend.reset(); }

    const Backend &be() const { return *backend; }
    const std::string &serviceKey() const { return backend->env().serviceKey; }
    Headers asService() const { return {{"apikey", serviceKey()}}; }

    static inline std::unique_ptr<Backend> backend;
};

} // namespace orvanta::backend_test
