/*
 * A function-local static makes one settings object, built on first call.
 */
#include "platform/regional_settings.h"

RegionalSettings& regional_settings() {
    static RegionalSettings settings;
    return settings;
}
