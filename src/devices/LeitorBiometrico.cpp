#include "devices/LeitorBiometrico.h"

namespace {

// No reader back end is built in on any platform.
class SemLeitor : public LeitorBiometrico {
public:
    bool disponivel() const override { return false; }
    void iniciar() override {}
    void parar() override {}
};

} // namespace

LeitorBiometrico::~LeitorBiometrico() = default;

std::unique_ptr<LeitorBiometrico> LeitorBiometrico::daPlataforma()
{
    return std::make_unique<SemLeitor>();
}
