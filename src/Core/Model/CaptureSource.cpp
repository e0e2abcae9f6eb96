#include "Model/CaptureSource.h"

std::string_view rawValue(CaptureSource::Kind kind)
{
    switch (kind) {
    case CaptureSource::Kind::file:
        return "File";
    case CaptureSource::Kind::sample:
        return "Sample";
    case CaptureSource::Kind::live:
        return "Live capture";
    }
    return "File";
}

std::optional<CaptureSource::Kind> captureKindFromRaw(std::string_view raw)
{
    for (CaptureSource::Kind kind : kAllCaptureKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}
