{weatherfx snow {stage air "$/drop" {timer {duration 2}}}}
