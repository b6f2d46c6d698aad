{modifiers
	{"modifier"
		{name "veterans"}
		{filter
			{include
				{"tag" {tag "guard"}}
				{"mids" {mids 1 2}}
			}
			{exclude
				{"player" {player 1}}
			}
		}
		{parameters
			{"armor" {scale 2}}
			{"health" {value "150"}}
			{"accuracy" {place "gun*"} {scale 0.5}}
			{"aim_range" {place "*"} {scale 1.5}}
		}
	}
	{"modifier"}
}
