// stopper: ends the scanning converter of its own install folder. Takes no arguments.
#include "locations.h"
#include "stop_converter.h"
#include "tell_user.h"

#include <cstdio>

int main() {
    const pixavo::StopOutcome outcome = pixavo::stop_converter(pixavo::program_folder());
    if (outcome.settings_trouble) {
        std::fprintf(stderr, "stopper: %s\n", outcome.settings_trouble->c_str());
    }
    if (outcome.message) {
        pixavo::tell_user(*outcome.message);
    }
    return outcome.exit_code;
}
