{weatherfx rain {stage air "$/drop"} {stage air "$/drop"}}
