{modifiers {modifier {parameters {speed {scale 3}} {health {value ""}} {armor}}}}
