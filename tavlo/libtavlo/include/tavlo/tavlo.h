#pragma once
/* The whole host library. */
#include "audio.h"
#include "base.h"
#include "data.h"
#include "module.h"
#include "properties.h"
#include "ring.h"
#include "source.h"
