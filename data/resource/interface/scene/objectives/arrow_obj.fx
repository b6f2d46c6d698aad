{animator
	{timer {duration 0.25}}
	{visibility {linear {min 0} {max 1}}}
}
