#include "net/net_fixture.h"
