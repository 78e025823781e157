/*
 * Collects exit codes through a handler that captures this, so the destructor replaces it.
 */
#include "fakeprocessexit.h"

#include "processexit.h"

FakeProcessExit::FakeProcessExit()
{
    ProcessExit::install([this](int code) { m_codes.append(code); });
}

FakeProcessExit::~FakeProcessExit()
{
    ProcessExit::install({});
}
