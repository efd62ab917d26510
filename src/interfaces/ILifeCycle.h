#pragma once

namespace planemux {

// Start and stop of every input and output. Both report success only through their result;
// neither lets an error escape.
class ILifeCycle {
 public:
  virtual ~ILifeCycle() = default;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
};

}  // namespace planemux
