// Resource ids of the images and texts that the executable carries (RCDATA).
#pragma once

#define RES_BACKGROUND 101
#define RES_NEXT 102
#define RES_NEXT_HOVER 103
#define RES_INSTALL 104
#define RES_INSTALL_HOVER 105
#define RES_CLOSE 106
#define RES_CLOSE_HOVER 107
#define RES_BROWSE 108
#define RES_BROWSE_HOVER 109
#define RES_FINISH 110
#define RES_FINISH_HOVER 111
#define RES_LICENCE 120
#define RES_CREDIT 121
