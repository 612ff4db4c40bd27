#include "tests/app/api/standin_fixture.h"
