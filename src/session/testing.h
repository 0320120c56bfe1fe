// A whole system for tests in one object: fake clock, headless console, fake
// environment, a temporary system directory and a Bbs over them. A fake line
// can be attached as the caller's port.
#pragma once

#include <memory>
#include <string>

#include "io/serial.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"
#include "platform/temp_dir.h"
#include "session/bbs.h"
#include "testing/test_rig.h"

namespace marlin {

using TestSystem = BasicTestSystem<Bbs>;

}  // namespace marlin
