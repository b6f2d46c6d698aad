{weatherfx rain {stage air "$/drop"} {stage ground "$/drop" {timer {duration 0.5}}} {stage water "/texture/fx/drop"}}
