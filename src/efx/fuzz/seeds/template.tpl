
  {Param "common_size" Float {Min 0} {Default 1}}
  {Block "shared" {Param "a" Int} {Param "b" Optional String}}
  {Block "fx"
    {Param "rate" Float {Min 0} {Max 100} {Default 10}}
    {Param "count" Int {Min 1} {Max 8}}
    {Param "label" Optional String}
    {Param "sound" Optional Resource Sound}
    {Param "kind" Optional Enum {Values "point" "box" "two words"}}
    {Param "flags" Optional Set {Values "glow" "fade"}}
    {Param "tint" Optional Color}
    {Param "delay" Optional RandomParameter}
    {Param "size" Optional Defined "common_size"}
    {Block "emitter" Multi Optional
      {Param "shape" BlockInfo Enum {Values "point" "box"}}
      {Block "particle" {Param "life" Float {Default 2}}}
      {Param "offset" Optional Vector3}
      {Param "drift" Optional Vector2}
    }
    {Block "burst" Multi Casegroup 2 Optional {Param "n" Int}}
    {Block "shared" Defined Optional}
  }
}