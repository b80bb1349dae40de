// Resource number of the module's about dialog, shared by the resource
// script and the platform layer.
#pragma once

#define IPM_ABOUT_DIALOG 100
#define IPM_ABOUT_LOGO 101
