// The five pages of the settings sheet, in tab order.
#pragma once

#include "applet/pages/frm_about.h"
#include "applet/pages/frm_general.h"
#include "applet/pages/frm_phone.h"
#include "applet/pages/frm_provider.h"
#include "applet/pages/frm_update.h"
