/*
 * Defines once the logging category that the header's inline log functions share.
 */
#include "core/api/messages/text_road_log.h"

Q_LOGGING_CATEGORY(lcTextRoad, "c.mesgs.tr")
