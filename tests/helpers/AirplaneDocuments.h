#pragma once

#include <string>

#include "domain/Airplane.h"
#include "support/JsonWriter.h"

namespace planemux::testing {

// The aircraft's app document as the outputs write it.
inline std::string appDocument(const Airplane& airplane, bool withTrack) {
  JsonWriter out;
  airplane.writeJson(out, withTrack);
  return out.take();
}

// The aircraft's search document as the Elasticsearch output writes it, before the reference fields.
inline std::string searchDocument(const Airplane& airplane) {
  JsonWriter out;
  out.beginObject();
  airplane.writeElasticSearchFields(out);
  return out.endObject().take();
}

}  // namespace planemux::testing
