#pragma once

// omniORB's headers, in the order that they need.

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>
#include <omniORB4/minorCode.h>
