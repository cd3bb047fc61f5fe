// SPDX-License-Identifier: MIT
#include "gis/gdal_messages.h"

#include <cpl_error.h>

#include "platform/io.h"

namespace tolvex::cli::gis {

namespace {

void CPL_STDCALL handle(CPLErr level, CPLErrorNum, const char *message) {
    if (level != CE_Warning) return;
    auto *messages = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
    messages->takeAwayBar();
    writeAll(standardError, std::string("tolvex: GDAL: ") + message + "\n");
}

}  // namespace

GdalMessages::GdalMessages() { CPLPushErrorHandlerEx(handle, this); }

GdalMessages::~GdalMessages() { CPLPopErrorHandler(); }

std::string GdalMessages::lastError(const char *fallback) {
    const char *message = CPLGetLastErrorMsg();
    return message && message[0] != '\0' ? message : fallback;
}

}  // namespace tolvex::cli::gis
