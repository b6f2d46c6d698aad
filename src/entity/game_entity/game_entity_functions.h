// The reflected functions of a game entity: what the editor and mission
// commands can call on it by name, and the function objects they keep.
// "AniPlay" plays an animation of the entity's model, "AniStop" stops one,
// "Clone" copies the entity to the nearest free place around it.
#pragma once

#include <string>

#include "dda/function.h"

class eFunctionAniPlay : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments();

  std::string name;
  float speed = 1.0f;
};

class eFunctionAniStop : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments();

  std::string name;
};

class eFunctionClone : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments() {}
};
