object A: TComponent
  Tag = 1
  object B: TComponent
  end
end
