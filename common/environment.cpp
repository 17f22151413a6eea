/*
 * One TEnvironment per process, made on the first call to Env.
 */
#include "common/environment.h"

namespace korvel {

TEnvironment& Env() {
    static TEnvironment env;
    return env;
}

}  // namespace korvel
